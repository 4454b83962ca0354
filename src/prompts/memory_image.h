// Loading and saving regions of the emulated memory, as hexadecimal text or raw binary images.
//
// Both are dialogues on the prompt line (prompt.h): promptLoadMemory (Ctrl+L) asks for a file,
// the format and, for a binary image, the start address; promptSaveMemory (Ctrl+S) asks for a
// file, the format, the start and the end address. Files are touched only by the last step, and
// every error is one line on standard error that ends the dialogue.
//
// The file formats are in image_files.h. A name that is not a regular file (missing, a
// directory, a device, a FIFO) is reported as "Could not open NAME".
#pragma once

namespace tesk {

void promptLoadMemory();
void promptSaveMemory();
int loadMemoryStep();
int saveMemoryStep();

} // namespace tesk
