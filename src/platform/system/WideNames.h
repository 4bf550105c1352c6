// Names between the program's code page bytes and Windows' wide (UTF-16) names. Windows only:
// the POSIX build has no wide names and defines none of these.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>
#include <string>

/* the ANSI code page's number (GetACP), the encoding of the command line's bytes */
uint32_t ansiCodePage();

/* wide := bytes in code page codePage as UTF-16; false (wide empty) when they are no exact
   name there (codePageFlags' choice of flags); "" gives "" */
bool widenName(const std::string& bytes, uint32_t codePage, std::wstring& wide);

/* bytes := wide spelled in code page codePage; false (bytes empty) when that code page cannot
   spell it exactly (no look-alikes, no default character); "" gives "" */
bool narrowName(const std::wstring& wide, uint32_t codePage, std::string& bytes);
