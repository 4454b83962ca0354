// The window's caption, composed from parts that several features keep up to date.
//
// The caption is "Tesk Apple 1 Emulator", followed by each part that is set, in the order of
// CaptionPart, each as " - TEXT", and last the message being shown, if any. A part is set with
// setCaptionPart and removed by setting it empty; a message (showCaptionMessage) stays for its
// time and then goes, leaving the caption exactly as it was without it. refreshCaption, called
// from the main loop, hands the window a new caption only when the text has changed, so that a
// part set again to the same text costs nothing.
//
// Everything here runs on the main thread (the prompt line's idle work included, which runs
// holding the screen lock, so taking it again there is safe); a feature that learns something on
// another thread hands it over through state of its own that the main loop reads.
#pragma once

#include <cstdint>
#include <string>

namespace tesk {

inline constexpr const char* windowCaption = "Tesk Apple 1 Emulator";

enum class CaptionPart : int { typing, tape, fullSpeed, stopped, count };

void setCaptionPart(CaptionPart part, std::string text);

// Shows text after the parts until ms milliseconds from now (SDL's ticks), replacing the message
// shown before; an empty text removes the message.
void showCaptionMessage(std::string text, std::uint32_t ms);
// The same from tick now (SDL's ticks, which wrap after 49 days).
void showCaptionMessageAt(std::string text, std::uint32_t now, std::uint32_t ms);

// The caption as it stands at tick now, messages past their time left out.
std::string composeCaption(std::uint32_t now);

// Gives the window the caption of this moment when it differs from the one it has, under the
// screen lock (screen_lock.h), as every change of the window is made.
void refreshCaption();

// Milliseconds until refreshCaption has something to change by itself: 0 when the window's
// caption already differs from the one of this moment, the time left of the message shown, -1
// when nothing changes until something sets a part or a message (a loop that sleeps, its timeout).
int captionChangesInMs();

// Back to the plain caption, parts and message removed, as at start-up (tests and hard paths).
void resetCaption();

} // namespace tesk
