// Brinewatch: start, run, end.
#include <cstdio>

int main() {
    std::puts("Brinewatch");
    return 0;
}
