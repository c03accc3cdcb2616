// The bench's entry point.
#include "app/RunParag.h"

int main(int argc, char *argv[]) {
    return runParag(argc, argv);
}
