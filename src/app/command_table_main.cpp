// Writes the program's command table as JSON to standard output: what the page's generator
// (web/scripts/command-table.mjs) builds the typed client's names, argument types and task sets from.
#include <iostream>

#include "app/command_table.h"

int main() {
    std::cout << pellix::app::command_table_json().dump(2) << '\n';
    return std::cout.good() ? 0 : 1;
}
