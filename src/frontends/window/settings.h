// The settings file "tesk.cfg" in the working directory.
//
// loadSettings reads it once at start-up and applies each known key through its owner's setter;
// saveSettings rewrites the whole file from the getters at exit. Both are silent on every
// failure: a missing or unreadable file leaves the defaults, an unwritable one is skipped. Only a
// regular file is read or written: anything else of that name (a directory, a device, a FIFO)
// counts as absent and is left as it is at exit.
#pragma once

namespace tesk {

void loadSettings();
void saveSettings();

} // namespace tesk
