// The least a C++ program that keeps a 320x200 frame buffer can take: the yardstick of the
// headless run's peak resident memory.
#include <cstdint>
#include <memory>

int main() {
    auto frame = std::make_unique<uint8_t[]>(64000);  // zeroed, so every page is touched
    volatile uint8_t pixel = frame[63999];
    return pixel;
}
