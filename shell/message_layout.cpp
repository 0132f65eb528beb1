/*
 * Pure pixel arithmetic for message window widths.
 */
#include "message_layout.h"

#include <algorithm>

namespace swfconv {

int MessageTextWidth(int natural, int longestWord, int narrowest, int preferred, int widest) {
    // With limits 200, 480 and 800, natural 900 and longestWord 600 give 600.
    const int wanted = std::max({std::min(natural, preferred), longestWord, narrowest});
    return std::max(std::min(wanted, widest), 1);
}

int WidestMessageWindow(int screenWidth) {
    return screenWidth * 2 / 3;
}

}  // namespace swfconv
