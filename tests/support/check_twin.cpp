// check_twin FILE TWIN: the twin check for the scripts that drive the real program. TWIN, an older
// output beside FILE's, is replaced by a plain create of FILE's bytes; then what a user sees of the
// two must agree. Prints what differs and ends with 1 where it does not; 2 where it cannot check.
#include <exception>
#include <iostream>

#include "twin_check.h"

int main(int argc, char** argv) {
    using namespace swfconv::test;
    if (argc != 3) {
        std::cerr << "usage: check_twin FILE TWIN\n";
        return 2;
    }
    try {
        const std::string difference = DifferenceFromPlainCreatedTwin(argv[1], argv[2]);
        std::cout << difference;
        return difference.empty() ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
}
