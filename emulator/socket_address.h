// The system's socket address types and converters (sockaddr_storage,
// inet_pton, ntohl): POSIX's headers or Winsock's, which declare the same.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
