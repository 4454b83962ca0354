// The prompt line editor fed arbitrary sequences of window events: key presses with any symbol,
// character and modifiers, key releases and close requests, ended by an Escape. Each input also
// chooses the scale, the input limit and how many questions the dialogue asks. Whatever the
// keys, every answer handed to the step handler must be a terminated line of printable
// characters no longer than the limit in force.
#include "fuzz_files.h"
#include "prompts/prompt.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const std::uint8_t* input = nullptr;
std::size_t remaining = 0;
int questionsLeft = 0;
int limitInForce = 1;

std::uint8_t next() {
    if (remaining == 0) return 0;
    --remaining;
    return *input++;
}

int limitFrom(std::uint8_t a, std::uint8_t b) {
    return 1 + ((a << 8 | b) % static_cast<int>(tesk::promptCapacity));
}

int checkAnswer() {
    using namespace tesk;
    const void* end = std::memchr(promptInput.data(), 0, promptInput.size());
    if (!end) tesk::fuzz::fail("the answer is not terminated");
    const std::size_t length = std::strlen(promptInput.data());
    if (length > static_cast<std::size_t>(limitInForce)) tesk::fuzz::fail("answer over the limit");
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(promptInput[i]);
        if (c < 0x20 || c > 0x7E) tesk::fuzz::fail("a character the editor must refuse");
    }
    if (questionsLeft-- <= 0) return 0;
    drawPromptText("Next:");
    promptMaxLength = limitInForce = limitFrom(next(), next());
    return 1;
}

void push(const SDL_Event& event) {
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (chdir(TESK_SOURCE_DIR) != 0 || !tesk::loadCharacterRom()) tesk::fuzz::fail("no ROM");
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(560, 384, 8, 0))
        tesk::fuzz::fail("no video mode");
    SDL_EnableUNICODE(1);
    tesk::resetTerminal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    input = data;
    remaining = size;
    const std::uint8_t setup = next();
    const int n = setup & 1 ? 1 : 2;
    if (n != getPixelSize()) {
        setPixelSize(n);
        SDL_SetVideoMode(280 * n, 192 * n, 8, 0);
    }
    setScanline(setup >> 1 & 1);
    questionsLeft = setup >> 2 & 3;
    promptMaxLength = limitInForce = limitFrom(next(), next());

    // The queue holds 128 events: room for 120 and the closing Escape.
    for (int count = 0; count < 120 && remaining >= 3; ++count) {
        const std::uint8_t kind = next();
        const std::uint8_t symbol = next();
        const std::uint8_t character = next();
        SDL_Event event{};
        switch (kind & 7) {
        case 0:
            event.type = SDL_KEYUP;
            break;
        case 1:
            event.type = SDL_QUIT;
            break;
        default:
            event.type = SDL_KEYDOWN;
            break;
        }
        if (event.type != SDL_QUIT) {
            SDL_keysym& key = event.key.keysym;
            const int symbols[] = {SDLK_SPACE, SDLK_BACKSPACE, SDLK_RETURN, symbol,
                                   256 + symbol % (SDLK_LAST - 256)};
            key.sym = static_cast<SDLKey>(symbols[(kind >> 3) % 5]);
            key.unicode = static_cast<Uint16>(kind & 0x80 ? symbol << 8 | character : character);
            key.mod = static_cast<SDLMod>((kind & 0x40 ? KMOD_LCTRL : 0) |
                                          (kind & 0x20 ? KMOD_LSHIFT : 0));
        }
        push(event);
    }
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    push(escape);

    runPrompt("Fuzz:", checkAnswer);
    SDL_Event left;
    while (SDL_PollEvent(&left)) {}
    return 0;
}
