// Loading and saving regions of the emulated memory, as hexadecimal text or raw binary images.
//
// Both are dialogues on the prompt line (prompt.h): promptLoadMemory (Ctrl+L) asks for a file,
// the format and, for a binary image, the start address; promptSaveMemory (Ctrl+S) asks for a
// file, the format, the start and the end address. Files are touched only by the last step, and
// every error is one line on standard error that ends the dialogue.
//
// Text image, as saved: a header line "// Tesk Save - <base name>", then lines of up to eight
// bytes, each starting with its four-digit address, ": " and the bytes as two digits and a space
// each ("0300: A9 00 8D 12 D0 "). The first line starts at the start address, every other one at
// a multiple of 8; the file ends after the last byte's space. On loading, lines that begin with
// '/' or are empty are skipped, as are lines without an address; the byte fields sit at columns
// 6, 9, 12, ... and a field that is no hex number ends its line. A line that begins with ": "
// and carries no address continues where the previous data line's bytes ended.
//
// Binary image: the bytes of the range and nothing else; the start address is asked again on
// loading. Loaded bytes go through writeByte, so the write protections and the PIA registers
// apply to them as to the processor's own stores; saves read the memory array itself.
#pragma once

namespace tesk {

void promptLoadMemory();
void promptSaveMemory();
int loadMemoryStep();
int saveMemoryStep();

// The two loads, as the load dialogue's last step runs them. loadBinaryImage opens the file
// before it reads the start address from startAnswer, so a missing file is reported first.
void loadTextImage(const char* path);
void loadBinaryImage(const char* path, const char* startAnswer);

} // namespace tesk
