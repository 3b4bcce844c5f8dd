/* The least an SDL2 program does to show a frame: the game's window size and renderer flags,
   one clear and one present. Prints a line once presented and leaves at once. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960,
                                     640, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!w) return 1;
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const Uint32 flags = driver && strcmp(driver, "software") == 0
                             ? SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE
                             : SDL_RENDERER_TARGETTEXTURE;
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, flags);
    if (!r) return 1;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    fputs("presented\n", stdout);
    fflush(stdout);
    _exit(0);
}
