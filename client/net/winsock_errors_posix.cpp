#include <netdb.h>

#include <cerrno>

#include "client/net/winsock_errors.h"

namespace vk {

namespace {

// The errno values that mean each Winsock number on this system. Several errno values can
// share a row; the first row that lists an errno wins.
//  - EBADF maps to 10038: a call on a handle that is not an open socket fails with
//    WSAENOTSOCK under Winsock, so 10009 never comes from a socket call.
//  - EAGAIN/EWOULDBLOCK (the same value here) is 10035, EINPROGRESS 10036.
//  - EPIPE (a send after the peer or we shut the connection) is 10058.
//  - ENOMEM is reported as lack of buffer space, 10055.
//  - 10067, 10091-10093 have no errno; 11001-11004 come from name resolution
//    (WinsockResolverError below), not from errno.
struct ErrnoRow {
    int number;
    int errnos[3];
};

constexpr ErrnoRow kErrnoTable[] = {
    {10004, {EINTR, ECANCELED, 0}},
    {10013, {EACCES, EPERM, 0}},
    {10014, {EFAULT, 0, 0}},
    {10022, {EINVAL, 0, 0}},
    {10024, {EMFILE, ENFILE, 0}},
    {10035, {EWOULDBLOCK, EAGAIN, 0}},
    {10036, {EINPROGRESS, 0, 0}},
    {10037, {EALREADY, 0, 0}},
    {10038, {ENOTSOCK, EBADF, 0}},
    {10039, {EDESTADDRREQ, 0, 0}},
    {10040, {EMSGSIZE, 0, 0}},
    {10041, {EPROTOTYPE, 0, 0}},
    {10042, {ENOPROTOOPT, 0, 0}},
    {10043, {EPROTONOSUPPORT, 0, 0}},
    {10044, {ESOCKTNOSUPPORT, 0, 0}},
    {10045, {EOPNOTSUPP, 0, 0}},
    {10046, {EPFNOSUPPORT, 0, 0}},
    {10047, {EAFNOSUPPORT, 0, 0}},
    {10048, {EADDRINUSE, 0, 0}},
    {10049, {EADDRNOTAVAIL, 0, 0}},
    {10050, {ENETDOWN, 0, 0}},
    {10051, {ENETUNREACH, 0, 0}},
    {10052, {ENETRESET, 0, 0}},
    {10053, {ECONNABORTED, 0, 0}},
    {10054, {ECONNRESET, 0, 0}},
    {10055, {ENOBUFS, ENOMEM, 0}},
    {10056, {EISCONN, 0, 0}},
    {10057, {ENOTCONN, 0, 0}},
    {10058, {ESHUTDOWN, EPIPE, 0}},
    {10059, {ETOOMANYREFS, 0, 0}},
    {10060, {ETIMEDOUT, 0, 0}},
    {10061, {ECONNREFUSED, 0, 0}},
    {10062, {ELOOP, 0, 0}},
    {10063, {ENAMETOOLONG, 0, 0}},
    {10064, {EHOSTDOWN, 0, 0}},
    {10065, {EHOSTUNREACH, 0, 0}},
    {10066, {ENOTEMPTY, 0, 0}},
    {10068, {EUSERS, 0, 0}},
    {10069, {EDQUOT, 0, 0}},
    {10070, {ESTALE, 0, 0}},
    {10071, {EREMOTE, 0, 0}},
};

}  // namespace

int WinsockError(int errnoValue) {
    if (errnoValue == 0) return 0;
    for (const ErrnoRow& row : kErrnoTable)
        for (int e : row.errnos)
            if (e != 0 && e == errnoValue) return row.number;
    return kUnmappedErrnoBase + errnoValue;
}

int WinsockResolverError(int eaiCode) {
    switch (eaiCode) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_MEMORY: return WinsockError(ENOMEM);
    case EAI_SYSTEM: return WinsockError(errno);
    default: return WSANO_RECOVERY;  // EAI_FAIL and anything else the resolver cannot get past
    }
}

int WSASetLastErrorFromErrno() {
    WSASetLastError(WinsockError(errno));
    return WSAGetLastError();
}

}  // namespace vk
