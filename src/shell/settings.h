// The settings file "tesk.cfg" in the working directory.
//
// loadSettings reads it once at start-up and applies each known key through its owner's setter;
// saveSettings rewrites the whole file from the getters at exit. Both are silent on every
// failure: a missing or unreadable file leaves the defaults, an unwritable one is skipped.
#pragma once

namespace tesk {

void loadSettings();
void saveSettings();

} // namespace tesk
