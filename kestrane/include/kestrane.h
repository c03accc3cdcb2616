/* Printer-link library: the serial line to the fiscal printer and its protocol.
 * One header for both builds: libkestrane.so (POSIX ttys, termios) and
 * kestrane.dll (Windows COM ports); where they differ, both are said.
 *
 * Four functions with C linkage and 32-bit arguments: open a port, close it,
 * ask for the last error, and run one sequence (a request to the printer and
 * its answer). One call at a time, from one thread; calls that come from
 * several threads at once are taken one after the other (each waits for the
 * one under way: a sequence, up to its two time-outs). Every call but IsError
 * leaves a last error behind: number 0 with an empty text after a success,
 * otherwise the number it returned and a Polish text. docs/printer-link.md lists the texts;
 * docs/wire-protocol.md describes the bytes on the line.
 *
 * With the environment variable KESTRANE_TRACE naming a file, every call is
 * appended to it as one line (docs/printer-link.md, "Exchange trace"). Of
 * what a sequence reads it keeps the first and the last 32 KiB and counts
 * the bytes between, in memory taken once: the results and the time-outs are
 * the same with the trace as without it, also on a line that floods. */
#ifndef KESTRANE_H
#define KESTRANE_H

#include <stdint.h>

/* KESTRANE_NO_DLLIMPORT: for code linked either against the DLL (through its
 * import library, whose stubs forward the calls) or against another
 * definition of the four functions, such as a test's stand-in. */
#if defined(_WIN32) && defined(KESTRANE_BUILDING_DLL)
#define KESTRANE_API __declspec(dllexport)
#elif defined(_WIN32) && defined(KESTRANE_NO_DLLIMPORT)
#define KESTRANE_API
#elif defined(_WIN32)
#define KESTRANE_API __declspec(dllimport)
#else
#define KESTRANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of RSSequence; the last error's number after a sequence.
 * Functions return them as int32_t: the enum only names the numbers. */
typedef enum KestraneResult {
    KESTRANE_OK = 0,
    KESTRANE_TRANSMIT_TIMEOUT = 20, /* request not sent within TimeoutA */
    KESTRANE_RECEIVE_TIMEOUT = 21,  /* no complete answer within TimeoutB; the text says so
                                       when the line brought the request itself back (an
                                       echo: TX wired to RX), which is passed over, so an
                                       answer after the echo is taken */
    KESTRANE_WRONG_ANSWER = 23,     /* bad checksum or framing, foreign or oversized answer */
    KESTRANE_NAK = 24,              /* the printer answered NAK */
    KESTRANE_PRINTER_ERROR = 25,    /* the printer refused the sequence with an error of its own */
    KESTRANE_PORT_NOT_OPEN = 26,    /* no port open */
    KESTRANE_BAD_ARGUMENT = 27,     /* ParamLength out of 0..256, or a null block; nothing sent */
    KESTRANE_IO_ERROR = 28          /* the line failed (device vanished, hang-up, read or write
                                       error), or is lost and did not open again: see RSSequence */
} KestraneResult;

/* Why iInitializePort failed: its result and the last error's number. */
typedef enum KestraneOpenFailure {
    KESTRANE_OPEN_BAD_PORT = 1,         /* port number outside 1..256 */
    KESTRANE_OPEN_BAD_SPEED = 2,        /* a speed not in the build's list (see Baud below) */
    KESTRANE_OPEN_BAD_TIMEOUT = 3,      /* a negative time-out */
    KESTRANE_OPEN_MISSING = 4,          /* no such device */
    KESTRANE_OPEN_NO_PERMISSION = 5,    /* not allowed to open the device (not on Windows) */
    KESTRANE_OPEN_NOT_TTY = 6,          /* the path is not a serial line */
    KESTRANE_OPEN_IN_USE = 7,           /* another program holds the port */
    KESTRANE_OPEN_FAILED = 8,           /* any other failure to open or set up the line */
    KESTRANE_OPEN_BAD_ADDRESS = 9,      /* a network port name that is malformed, of an unknown
                                           scheme, with a TCP port outside 1..65535 or a host
                                           that is neither numeric nor localhost */
    KESTRANE_OPEN_REFUSED = 10,         /* the server refused the connection */
    KESTRANE_OPEN_UNREACHABLE = 11,     /* no way to the server, or no answer within the open's
                                           time-out */
    KESTRANE_OPEN_TIMEOUT_TOO_LONG = 12 /* a time-out above KESTRANE_MAX_TIMEOUT */
} KestraneOpenFailure;

/* The longest time-out the open takes, in seconds: 10 minutes. A sequence
 * blocks its caller for up to both time-outs (writing, then waiting for the
 * answer), and the bench's window answers nothing meanwhile; a mistyped
 * time-out (2147483647) would stop it for good. No printer takes longer than
 * this to answer a sequence, a fiscal report included, so nothing useful is
 * refused, and a slip of the keyboard costs at most 20 minutes. Every read
 * the exchange trace records then falls within the hour the emulator's
 * replay takes. */
enum { KESTRANE_MAX_TIMEOUT = 600 };

/* The size of every block the caller hands over: Answer, Params, the IsError text. */
enum { KESTRANE_BLOCK_SIZE = 256 };

/* iInitializePort: opens a port for the sequences that follow.
 *
 * Port      1..256; port n is /dev/ttyS<n-1> (POSIX) or \\.\COM<n>
 *           (Windows), or what the environment variable KESTRANE_COM<n>
 *           names when it is set: a device path, or a line over TCP,
 *           socket://HOST:PORT (raw bytes) or rfc2217://HOST:PORT (a serial
 *           device server, RFC 2217). HOST is a numeric IPv4 address, an
 *           IPv6 address in brackets ([::1]) or localhost; names are not
 *           resolved, since that could outlast the open's time-out.
 *           Connecting is part of the open and waits at most the longer of
 *           the two time-outs (at least 1 second).
 * Baud      the line speed in bits per second, 1200 and up (on socket://
 *           checked the same way, then not applied: the far end sets its
 *           own line): on POSIX the
 *           speeds termios offers (1200, 1800, 2400, 4800, 9600, 19200,
 *           38400, 57600, 115200, 230400 and up, as the system has them); on
 *           Windows 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600,
 *           115200, 128000, 230400, 256000, 460800 and 921600, and an open
 *           whose speed the driver did not take fails with
 *           KESTRANE_OPEN_FAILED. The line is set raw, 8 data bits, no
 *           parity, 1 stop bit, no flow control.
 * TimeoutA  seconds a sequence may take to write its request; 0: no waiting.
 * TimeoutB  seconds a sequence may wait for the whole answer after writing;
 *           0: no waiting. A negative time-out fails the open
 *           (KESTRANE_OPEN_BAD_TIMEOUT), and so does one above
 *           KESTRANE_MAX_TIMEOUT (KESTRANE_OPEN_TIMEOUT_TOO_LONG).
 *
 * A port that is open already is closed first, also when the new open fails.
 * Returns 0 when the port is open, otherwise a KestraneOpenFailure number
 * (above 0) with no port open; IsError gives the same number and its text. */
KESTRANE_API int32_t iInitializePort(int32_t Port, int32_t Baud, int32_t TimeoutA,
                                     int32_t TimeoutB);

/* UnInitializePort: closes the port if one is open; with none open it does
 * nothing. Clears the last error. Always returns 0. */
KESTRANE_API int32_t UnInitializePort(void);

/* IsError: the last error of the most recent call.
 *
 * Message      points to the caller's pointer to a block of KESTRANE_BLOCK_SIZE
 *              bytes. The text is written into that block from its first
 *              byte: Polish in Windows-1250, at most 255 characters, then a
 *              NUL; the bytes behind the NUL are left alone. Empty after a
 *              success. Ignored when Message or *Message is null.
 * ErrorNumber  receives the number: 0 after a success, otherwise the result
 *              of the call that failed (a KestraneOpenFailure number or a
 *              KestraneResult code). Ignored when null.
 *
 * Asking does not clear the error. Always returns 0. */
KESTRANE_API int32_t IsError(char **Message, int32_t *ErrorNumber);

/* RSSequence: sends one sequence to the printer and waits for its answer.
 *
 * Sequence     the sequence number, 0..255.
 * Mode         the sequence's mode, 0..255.
 * ParamLength  how many bytes of Params to send, 0..KESTRANE_BLOCK_SIZE.
 * Answer       a block of KESTRANE_BLOCK_SIZE bytes. On KESTRANE_OK the
 *              answer's data is written into it from its first byte (at most
 *              KESTRANE_BLOCK_SIZE bytes); the bytes behind the data, and the
 *              whole block on any other result, are left as they were.
 * Params       a block whose first ParamLength bytes are sent; only read. May
 *              be null when ParamLength is 0.
 *
 * Checks, in this order, that a port is open, then ParamLength, Sequence,
 * Mode and the blocks; a failed check sends nothing. Returns a KestraneResult
 * code; IsError then gives the same number and its text.
 *
 * A lost line: a sequence whose line fails returns KESTRANE_IO_ERROR, and
 * the library closes that line at once (the device is free again) while the
 * port stays open. Each later sequence first opens the same device once
 * more, with the open's speed, within TimeoutA; when it opens, the sequence
 * runs in what is left of TimeoutA, and the sequences after it on the line
 * that is back. When it does not, the sequence sends nothing and returns
 * KESTRANE_IO_ERROR at once, its text saying that the line was lost and is
 * being tried again, and why it did not open ("Linia portu COM2 (/dev/pts/3)
 * utracona, ponawiam połączenie: urządzenie nie istnieje …"). Nothing is
 * tried between sequences, and nothing after UnInitializePort: sequences then
 * return KESTRANE_PORT_NOT_OPEN. */
KESTRANE_API int32_t RSSequence(int32_t Sequence, int32_t Mode, int32_t ParamLength,
                                unsigned char *Answer, const unsigned char *Params);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_H */
