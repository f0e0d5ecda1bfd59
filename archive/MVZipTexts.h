// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// The fixed texts of the zip page that the core shows; the desktop program and the command
// line both show them from here.
namespace mv::texts
{

inline constexpr const char *ZipCorrupted = "The archive file is corrupted. Try using the Fix option on it.";
inline constexpr const char *ZipNotFound = "Could not find the archive file.";
inline constexpr const char *ZipEmpty = "The Zip file is empty.";
inline constexpr const char *ZipBusyElsewhere = "Another application is currently performing a similar task. Wait "
                                                "until the other application has completed its operation.";
inline constexpr const char *ZipNoAccess = "Could not access the Zip file or one of the files to process.";
inline constexpr const char *InvalidFileNameChars = "\\/:*?\"<>|";
inline constexpr const char *RenameFailed = "Unable to rename file to: ";
inline constexpr const char *RenameCharacters = "A file may not contain any of the following characters: ";
inline constexpr const char *AllExtracted = "All files extracted successfully.";
inline constexpr const char *RecentZipFilesKey = "Recent ZIP files";

} // namespace mv::texts
