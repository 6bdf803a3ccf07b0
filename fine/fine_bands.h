// The fine renderer over a whole picture, its rows shared out among threads.
// A front end without threads calls fine_rows itself instead.
#pragma once

#include "fine/fine.h"

// FinePicture: a true-colour picture, rows top first, red, green, blue.
struct FinePicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// fine_render: the whole stereogram into pic; threads 0 means one a core,
// fewer where the system starts no more. FINE_OK, or, with pic left empty,
// fine_layout's refusal or FINE_NO_MEMORY when even one thread found too
// little memory.
int fine_render(const FineDepth &map, const FineTexture &tex, const FineOptions &opt,
                FinePicture *pic, int threads = 0);
