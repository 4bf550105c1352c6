// The system calls under the file replacement, for FileReplace.cpp alone: one twin per system
// (FileReplacePosix.cpp, FileReplaceWindows.cpp). The flow, the names and the order of the
// steps are FileReplace.cpp's; a twin only calls its system and says whether the call worked.
// A handle is the open temporary (a file descriptor, or a HANDLE), -1 for none.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/* the characters after which a path's file name starts: "/" on POSIX, "\\/:" on Windows */
extern const std::string_view kPathSeparators;

/* what beginning learns of the file it will replace, for the temporary to copy */
struct ExistingFile {
    bool exists = false;
    uint32_t mode = 0;    // POSIX: permission bits (st_mode & 07777); Windows: file attributes
    int64_t owner = -1;   // POSIX: user id, -1 on Windows
    int64_t group = -1;   // POSIX: group id, -1 on Windows
};

/* the name path leads to once every symbolic link in a chain is followed (POSIX: one that
   does not exist yet is fine); false when a link cannot be followed */
bool followLinks(const std::string& path, std::string& target);
/* true when target is missing (its folder may still refuse the file) or is a regular file
   that is not marked read-only and may be written; existing then tells what it has */
bool inspectTarget(const std::string& target, ExistingFile& existing);
/* creates a new file named pattern with its kTemporaryRandomChars X's before
   kTemporarySuffix replaced by random letters and digits (pattern then holds the name),
   with the permissions existing keeps (a new file's default when !existing.exists), open
   for writing and held so that no other save removes it while open; -1 when none can be
   made, and then nothing is left */
intptr_t createTemporary(std::string& pattern, const ExistingFile& existing);
/* writes all of bytes at the open temporary's end; false on any error */
bool writeTemporary(intptr_t handle, std::string_view bytes);
/* flushes what was written to the temporary to the disk */
bool flushTemporary(intptr_t handle);
/* closes the temporary; false when the system reports an error in doing so */
bool closeTemporary(intptr_t handle);
/* puts the closed temporary's content in target's place: in one step where the system can;
   false when it cannot, with keepTemporary true when target may then be incomplete, so that
   the temporary is the one whole copy of the new content and must stay */
bool moveTemporary(const std::string& temporary, const std::string& target, bool& keepTemporary);
/* makes the folder's entries (a rename in it) durable, where the system can; folder is a
   prefix of names ("" the working folder); best effort */
void flushFolder(const std::string& folder);
/* removes the file name, whatever it holds (the flow's own temporary) */
void removeTemporary(const std::string& name);
/* the names in folder (a prefix of names, "" the working folder), without folders where the
   system tells them apart cheaply; nothing when it cannot be read */
std::vector<std::string> namesInFolder(const std::string& folder);
/* removes the regular file name (never a folder, link or device) unless a running save
   holds it open */
void removeUnlessHeld(const std::string& name);
