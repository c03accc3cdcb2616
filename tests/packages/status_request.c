/* A program of the library's users, built against the installed development
 * package: opens port 2 (KESTRANE_COM2 names the device), asks for the status
 * byte (sequence 91, mode 2) and prints it. Exit status 0 when the answer came. */
#include <kestrane.h>

#include <stdio.h>

static void printLastError(const char *what) {
    char text[KESTRANE_BLOCK_SIZE];
    char *message = text;
    int32_t number = 0;
    IsError(&message, &number);
    fprintf(stderr, "%s: error %d: %s\n", what, (int)number, text);
}

int main(void) {
    unsigned char answer[KESTRANE_BLOCK_SIZE] = {0};
    unsigned char params[KESTRANE_BLOCK_SIZE] = {0};
    if (iInitializePort(2, 9600, 1, 1) > 0) {
        printLastError("iInitializePort");
        return 1;
    }
    const int32_t result = RSSequence(91, 2, 0, answer, params);
    if (result != KESTRANE_OK) {
        printLastError("RSSequence");
        UnInitializePort();
        return 1;
    }
    printf("status byte 0x%02X\n", answer[0]);
    UnInitializePort();
    return 0;
}
