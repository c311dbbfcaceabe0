// Includes one header of a platform library, named by FENCED_HEADER; built only by the fence test,
// which expects the fence to stop it.
#include FENCED_HEADER

int main() {
    return 0;
}
