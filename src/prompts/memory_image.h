// Loading and saving regions of the emulated memory, as hexadecimal text or raw binary images.
//
// Both are dialogues on the prompt line (prompt.h): promptLoadMemory (Ctrl+L) asks for a file,
// the format and, for a binary image, the start address; promptSaveMemory (Ctrl+S) asks for a
// file, the format, the start and the end address. Files are touched only by the last step, and
// every error is one line on standard error that ends the dialogue (reportLine, messages.h, so
// the window shows it too). The file name is used as typed (a relative one is relative to the
// working directory, and "~" is no home folder here). What worked is a note for the window only
// (noteLine): "loaded 40 bytes at 0280" (the first byte's address in the file's order), "saved
// 0300.030E to NAME".
//
// loadTextMemoryFile and promptLoadBinaryFile are the last steps of a load for a file that is
// already chosen (a file dropped on the window): the text load at once, the binary one after
// asking for the start address.
//
// The file formats are in image_files.h. A name that is not a regular file (missing, a
// directory, a device, a FIFO) is reported as "Could not open NAME".
#pragma once

namespace tesk {

void promptLoadMemory();
void promptSaveMemory();
void loadTextMemoryFile(const char* path);
void promptLoadBinaryFile(const char* path);
int loadMemoryStep();
int saveMemoryStep();

} // namespace tesk
