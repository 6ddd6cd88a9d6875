// Slide data files (".ssd"): a run of numbers, each the data-file string of
// its decimal text (formats/ArchiveString.h), in this order:
//
//   slide count, columns, rows, then per slide:
//     duration in seconds, group count (groups + 1),
//     per unit ID 1..columns*rows: State, input command, size byte, position byte,
//     per group 1..group count-1: first unit ID, last unit ID, state.
//
// Nothing else: no header, no trailer; a reader takes the numbers it needs and
// ignores any bytes after them. Cell and group rectangles are not stored;
// they come from the grid when a file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/SessionState.h"
#include "engine/SlideShow.h"

namespace novu {

// Largest file the console reads: a full store of 15 x 15 slides with every
// group in use fits many times over.
constexpr std::size_t MaxSlideFileBytes = 16u << 20;

// The file of the first count slides of the store for the wall as it is now.
std::vector<uint8_t> WriteSlideData(const SessionState& s, const SlideStore& store, int count);

// The slides of a file, read and checked as a whole against the wall as it is
// now (its size and cell rectangles); nullopt when the file is truncated or
// holds anything this wall cannot show. Bytes after the last number are ignored.
std::optional<std::vector<SlideRecord>> ReadSlideData(const uint8_t* data, std::size_t size,
                                                      const SessionState& s);

// The slide data file of the show's slides in use.
std::vector<uint8_t> SaveSlideShow(const SlideShow& show);
// Reads a slide data file into the show (SlideShow::Replace).
bool LoadSlideShow(SlideShow& show, const uint8_t* data, std::size_t size);

} // namespace novu
