#include "app/startup.h"

int main() {
    return pellix::app::run();
}
