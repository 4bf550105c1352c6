// Replacing a whole file on disk so that no crash, kill or full disk can leave it half
// written. One twin per platform (FileReplacePosix.cpp, FileReplaceWindows.cpp) keeps every
// promise below; the temporary's name rules are shared (FileReplace.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/* replaces the file at path with bytes, crash-safely: the bytes go to a new temporary in the
   same folder, are flushed to disk and take the path's place in one step, so a crash, kill
   or full disk leaves the previous file whole; an existing file that is not a writable
   regular file is not replaced; true when replaced */
bool replaceFileContents(const std::string& path, std::string_view bytes);

// The same replacement in two steps, for a caller that must know the file can be replaced
// before it computes the bytes: begin creates the temporary, commit fills it and puts it in
// place, abandon removes it again. replaceFileContents is begin followed by commit.
struct FileReplacement {
    std::string target;     // the file replaced on commit (a symbolic link's own target)
    std::string temporary;  // the file being written: target's folder, temporaryNamePrefix + 6 characters
    intptr_t handle = -1;   // the open temporary between begin and commit or abandon, else -1
};

/* creates the temporary for path, with the existing file's permissions (on POSIX its mode,
   a new file's the default less the umask; on Windows its hidden, system and archive
   attributes); false (nothing created, nothing to undo) when the
   file exists but is not a writable regular file, or no file can be created beside it */
bool beginFileReplacement(FileReplacement& replacement, const std::string& path);
/* writes bytes to the temporary, flushes them to disk and puts the temporary in the target's
   place, then removes temporaries left by earlier interrupted replacements of the same target;
   on any failure removes the temporary, leaves the target as it was and returns false */
bool commitFileReplacement(FileReplacement& replacement, std::string_view bytes);
/* closes and removes the temporary; the target is untouched */
void abandonFileReplacement(FileReplacement& replacement);

inline constexpr size_t kTemporaryRandomChars = 6;  // characters after the prefix
/* "<name>.tmp-" for a target file named fileName (no folder), the name cut so that the
   prefix and the random characters fit in one 255-byte file name */
std::string temporaryNamePrefix(std::string_view fileName);
/* true when entryName (a name in a folder, no folder) is one of the temporaries a replacement
   of the file whose temporaryNamePrefix is prefix makes */
bool isTemporaryName(std::string_view entryName, std::string_view prefix);
