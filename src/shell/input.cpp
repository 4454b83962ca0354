// Placeholder until keyboard delivery and the control keys land: only the close event counts.
#include "shell/input.h"

#include <SDL.h>

namespace tesk {

int pollInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return 0;
    }
    return 1;
}

} // namespace tesk
