// Terminal mode: the emulated PC live in a terminal.
#include <iostream>
#include <string>

namespace kovapc {

int play_main(int, char**, const std::string&) {
    std::cerr << "kovapc play: not available yet\n";
    return 2;
}

}  // namespace kovapc
