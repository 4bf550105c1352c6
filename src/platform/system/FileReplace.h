// Replacing a whole file on disk so that no crash, kill or full disk can leave it half
// written. One twin per platform (FileReplacePosix.cpp, FileReplaceWindows.cpp) keeps every
// promise below; the temporary's name rules are shared (FileReplace.cpp).
// Part of the system twins (platform/system): the operating system only; nothing of ours.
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
    std::string target;     // the file replaced on commit (at the end of a symbolic link chain)
    std::string temporary;  // the file being written: target's folder, named by temporaryNameTemplate
    intptr_t handle = -1;   // the open temporary between begin and commit or abandon, else -1
};

/* creates the temporary for path, with the existing file's permissions (on POSIX its mode,
   a new file's the default less the umask; on Windows its hidden, system and archive
   attributes). A symbolic link (or a chain of them) is followed: the file it names is
   replaced and the link stays; a link to a name that does not exist yet creates that file
   on POSIX and is refused on Windows. False (nothing created, nothing to undo) when the file exists but is
   not a writable regular file, a link cannot be followed, or no file can be created beside
   the file */
bool beginFileReplacement(FileReplacement& replacement, const std::string& path);
/* writes bytes to the temporary, flushes them to disk and puts the temporary in the target's
   place, then removes the temporaries of the same target that this program's interrupted
   replacements left: only those whose writing process no longer runs and that no running
   save holds open (POSIX: the writer's open-file-description lock, which pid namespaces do
   not hide; Windows: the writer's handle, opened without sharing). Any other file stays.
   On any failure removes the temporary, leaves the target as it was and returns false; but
   on Windows, where another program holds the target open without delete sharing, its
   bytes are overwritten in place from the flushed temporary, and when that fails part way
   the temporary (the whole new content) stays beside the target, whose bytes may be mixed;
   and where the temporary stays held or the old target leaves its name during the step and
   cannot be followed by the new one, the temporary stays too, beside the old target put back
   whole: the target's name never ends with neither the old content nor the new */
bool commitFileReplacement(FileReplacement& replacement, std::string_view bytes);
/* closes and removes the temporary; the target is untouched */
void abandonFileReplacement(FileReplacement& replacement);

inline constexpr size_t kTemporaryRandomChars = 6;  // letters and digits, XXXXXX in the template
inline constexpr std::string_view kTemporarySuffix = ".tmp";  // after the random characters
/* "<name>.brevandel-<pid>-XXXXXX.tmp" for a target file named fileName (no folder) written by
   process pid (> 0), the name cut so that the whole fits in one 255-byte file name for any
   32-bit pid; the XXXXXX become the random characters */
std::string temporaryNameTemplate(std::string_view fileName, int64_t pid);
/* the pid in candidate when it is a temporary that temporaryNameTemplate names for fileName,
   random characters filled in; -1 for every other name */
int64_t temporaryWriter(std::string_view fileName, std::string_view candidate);
/* true when candidate is a temporary that temporaryNameTemplate names for fileName and its
   writer has ended: not this process, and no process with its id runs (one of another user
   counts as running, since it may be saving the same file right now) */
bool isStaleTemporary(std::string_view fileName, std::string_view candidate);
