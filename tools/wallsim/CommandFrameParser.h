// The simulator cuts command frames with the parser the wall service uses
// for its clients' frames.
#pragma once

#include "protocol/CommandFrameParser.h"

namespace novu::wallsim {

using novu::CommandFrameParser;
using novu::MaxCommandLen;
using Frame = novu::CommandFrame;

} // namespace novu::wallsim
