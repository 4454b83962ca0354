// Files dropped on the window, each opened by its kind.
//
// startDrops, on the main thread once the window is open, makes the window a drop target
// (clipboard.h, drop_target.h). openDroppedFiles, called from the main loop, takes the files
// dropped since its last call and opens them one after the other, in the order they came. A
// name that is no regular file (missing, a directory, a FIFO) is reported as "Could not open
// NAME"; any other file goes to the first kind in the table that claims it:
//   - a Tesk snapshot, by the magic number it starts with whatever its name, is restored as F3
//     restores one (snapshot_keys.h);
//   - a text memory image, by its extension (.txt, .mon, .hex, in any case) or because its start
//     reads as one (looksLikeTextImage), is loaded as Ctrl+L with A loads it;
//   - a sound file, by its extension (.wav .aif .aiff .flac .ogg .oga .opus .mp3 .au .snd) or
//     because libsndfile opens it, becomes the tape as F8 makes it (tape_keys.h); one with such
//     a name that the deck cannot read is refused as F8 refuses it, on the prompt line;
//   - any other file is a binary memory image, and the prompt line asks for its start address,
//     as Ctrl+L with B does.
// A file that opens a prompt (a binary image, a snapshot that is refused) holds the files after
// it until that prompt has closed. The results are told as the keys and dialogues tell theirs.
// A new kind of file is one more row in the table, ahead of the binary image, which takes
// everything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesk {

void startDrops();
void openDroppedFiles();

// Opens one file as a dropped file is opened.
void openDroppedFile(const std::string& path);

// The name of the kind that would open the file ("snapshot", "text memory image", "tape",
// "binary memory image"), or empty when it is no regular file.
std::string_view dropKindOf(const std::string& path);

// True for a file named as sound that no sound reader opens: the drop of it alone is answered
// as refused, and opening it tells why as F8 does. Safe on any thread.
bool isUnreadableSound(const std::string& path);

// How much of a file's start the kinds look at.
inline constexpr std::size_t dropHeadBytes = 4096;

// True for text that reads as a text memory image: printable ASCII, tabs and line ends only, and
// at least one line that starts with four hex digits and a colon.
bool looksLikeTextImage(std::string_view head);

} // namespace tesk
