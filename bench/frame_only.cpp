// The least a C++ program that keeps a 320x200 frame buffer can take: the yardstick of the
// headless run's peak resident memory. It links the C++ runtime, as every C++ program does.
#include <cstdint>
#include <vector>

int main() {
    std::vector<uint8_t> frame(64000);  // zeroed, so every page of it is touched
    // The buffer escapes, so the allocation cannot be optimised away.
    asm volatile("" : : "r"(frame.data()) : "memory");
    return frame[63999];
}
