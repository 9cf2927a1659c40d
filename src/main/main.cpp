#include <cstdio>

int main() {
    std::fputs("The desktop panel is not in this build.\n", stderr);
    return 1;
}
