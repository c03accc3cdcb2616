/* Printer-link library: the serial line to the fiscal printer and its protocol.
 *
 * Four functions with C linkage and 32-bit arguments. One call at a time,
 * from one thread. See docs/printer-link.md for the wire protocol, the error
 * numbers and texts, and the meaning of zero and negative time-outs. */
#ifndef KESTRANE_H
#define KESTRANE_H

#include <stdint.h>

#if defined(_WIN32) && defined(KESTRANE_BUILDING_DLL)
#define KESTRANE_API __declspec(dllexport)
#elif defined(_WIN32)
#define KESTRANE_API __declspec(dllimport)
#else
#define KESTRANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of RSSequence (the low byte of its return value). */
enum {
    KESTRANE_OK = 0,
    KESTRANE_TRANSMIT_TIMEOUT = 20, /* request not sent within TimeoutA */
    KESTRANE_RECEIVE_TIMEOUT = 21,  /* no complete answer within TimeoutB */
    KESTRANE_WRONG_ANSWER = 23,     /* bad checksum or framing, foreign or oversized answer */
    KESTRANE_NAK = 24,              /* the printer answered NAK */
    KESTRANE_PRINTER_ERROR = 25,    /* the printer refused the sequence with an error of its own */
    KESTRANE_PORT_NOT_OPEN = 26,    /* no port open */
    KESTRANE_BAD_ARGUMENT = 27,     /* ParamLength out of 0..256, or a null block */
    KESTRANE_IO_ERROR = 28          /* the line failed: device vanished, read or write error */
};

/* Error numbers of a failed iInitializePort; it returns the same number. */
enum {
    KESTRANE_OPEN_BAD_PORT = 1,      /* port number outside 1..4 */
    KESTRANE_OPEN_BAD_SPEED = 2,     /* a speed termios does not offer, or below 1200 */
    KESTRANE_OPEN_BAD_TIMEOUT = 3,   /* a negative time-out */
    KESTRANE_OPEN_MISSING = 4,       /* no such device */
    KESTRANE_OPEN_NO_PERMISSION = 5, /* not allowed to open the device */
    KESTRANE_OPEN_NOT_TTY = 6,       /* the path is not a serial line */
    KESTRANE_OPEN_IN_USE = 7,        /* another program holds the port */
    KESTRANE_OPEN_FAILED = 8,        /* any other failure to open or set up the line */
};

/* The size of every block the caller hands over: Answer, Params, the IsError text. */
enum { KESTRANE_BLOCK_SIZE = 256 };

/* Opens port Port (1..4) at Baud with the two time-outs in seconds.
 * Returns 0 when the port is open, a value above 0 on failure (see IsError). */
KESTRANE_API int32_t iInitializePort(int32_t Port, int32_t Baud, int32_t TimeoutA,
                                     int32_t TimeoutB);

/* Closes the port if one is open. Always returns 0. */
KESTRANE_API int32_t UnInitializePort(void);

/* Writes the last error's text (Windows-1250, NUL-terminated, at most 255
 * characters) into the 256-byte block *Message points to, and its number into
 * *ErrorNumber. After a success the last error is number 0 with an empty text. */
KESTRANE_API int32_t IsError(char **Message, int32_t *ErrorNumber);

/* Sends sequence Sequence in mode Mode with the first ParamLength bytes of
 * Params and waits for the printer's answer, which goes into Answer (at most
 * 256 bytes). Returns one of the result codes above. */
KESTRANE_API int32_t RSSequence(int32_t Sequence, int32_t Mode, int32_t ParamLength,
                                unsigned char *Answer, const unsigned char *Params);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_H */
