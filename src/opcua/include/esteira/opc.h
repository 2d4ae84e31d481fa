/* esteira OPC client library (libesteira-opc.so).
 *
 * The station's OPC tag link loads this library at run time and calls the eleven entry points
 * below, in the order the link needs them: ConnectOPC, AddOPCGroup, NumberOfOPCItems,
 * GetOPCItemName, AddOPCItem, then ReadOPCItem / ConvertFileTimeToVBDate / WriteOPCItem while the
 * line runs, and RemoveOPCItem, RemoveOPCGroup, DisconnectOPC to tear the link down.
 *
 * Behind them is an OPC UA client over binary UA-TCP (security policy None, anonymous login):
 *   - the server name is the endpoint URL, "opc.tcp://host:port";
 *   - an item name is a NodeId in standard text form: "ns=<index>;s=<id>", "nsu=<uri>;s=<id>"
 *     (resolved through the server's namespace array) or the same with "i=<number>";
 *   - groups live in the client only; a read or write addresses one item of one group.
 *
 * Every call is bounded by a time-out (ESTEIRA_OPC_TIMEOUT_MS, default 3000 ms), waiting for
 * another thread's call included. A lost connection or an expired session is rebuilt on the next
 * call; until then reads report bad quality. Calls from several threads at once are safe.
 *
 * All functions return their documented result; those whose result the station ignores return
 * ESTEIRA_OPC_OK (0) on success and a negative ESTEIRA_OPC_* code on failure. No function lets
 * an exception out: whatever fails inside is reported as a failure of the call.
 *
 * A server host given by name is resolved within the same time-out; a numeric address is used
 * as it is. */
#ifndef ESTEIRA_OPC_H
#define ESTEIRA_OPC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ESTEIRA_OPC_API __attribute__((visibility("default")))

/* Result codes of the functions whose result is a status. */
#define ESTEIRA_OPC_OK 0
#define ESTEIRA_OPC_ERROR_HANDLE (-1)        /* unknown connection, group or item handle */
#define ESTEIRA_OPC_ERROR_ARGUMENT (-2)      /* null pointer or bad argument */
#define ESTEIRA_OPC_ERROR_COMMUNICATION (-3) /* no answer, lost connection, time-out */
#define ESTEIRA_OPC_ERROR_SERVER (-4)        /* the server refused the request */
#define ESTEIRA_OPC_ERROR_CONVERSION (-5)    /* value not convertible to or from the item's type */
#define ESTEIRA_OPC_ERROR_INTERNAL (-6)      /* the library failed inside (out of memory ...) */

/* Kind of value held by an EsteiraOpcValue. */
typedef enum EsteiraOpcValueKind {
    ESTEIRA_OPC_EMPTY = 0,
    ESTEIRA_OPC_INTEGER = 1,
    ESTEIRA_OPC_FLOAT = 2,
    ESTEIRA_OPC_BOOLEAN = 3,
    ESTEIRA_OPC_TEXT = 4
} EsteiraOpcValueKind;

#define ESTEIRA_OPC_TEXT_SIZE 256

/* A small tagged value in place of a COM VARIANT. Only the member named by `kind` is meaningful.
 * `text` is zero-terminated UTF-8; a longer server text is cut at a character boundary. */
typedef struct EsteiraOpcValue {
    int32_t kind; /* EsteiraOpcValueKind */
    int32_t boolean;
    int64_t integer;
    double real;
    char text[ESTEIRA_OPC_TEXT_SIZE];
} EsteiraOpcValue;

/* A file time: 100-ns ticks since 1601-01-01 00:00 UTC (0 when unknown). */
typedef int64_t EsteiraOpcFileTime;

/* DA-style qualities returned by ReadOPCItem. */
#define ESTEIRA_OPC_QUALITY_GOOD 192
#define ESTEIRA_OPC_QUALITY_UNCERTAIN 64
#define ESTEIRA_OPC_QUALITY_BAD 0

/* Connects to the server at the endpoint URL `serverName`. `machineName` is accepted for
 * compatibility and ignored (the host is part of the URL), and so is `buffering`.
 * Returns a connection handle, or -1 when the server cannot be reached or refuses the session. */
ESTEIRA_OPC_API int32_t ConnectOPC(const char* machineName, const char* serverName,
                                   int32_t buffering);

/* Creates a client-side group. Rate and dead band are kept only (reads always go to the server);
 * either pointer may be null. Returns a group handle, or -1. */
ESTEIRA_OPC_API int32_t AddOPCGroup(int32_t connection, const char* groupName, int32_t* updateRate,
                                    float* deadBand);

/* Browses the server's Objects folder (the standard namespace left out) and returns the number
 * of variables found: 0 when there are none, -1 when the connection is unknown or the browse
 * failed. The list is kept for GetOPCItemName. The browse is bounded: at most 5000 variables,
 * 10 levels, 100 continuation rounds and 4 MiB of references; past a bound the list holds what
 * was found by then. */
ESTEIRA_OPC_API int32_t NumberOfOPCItems(int32_t connection);

/* Copies the NodeId text of variable `index` (from 0) of the last NumberOfOPCItems list into
 * `buffer` (zero-terminated, cut to bufferSize - 1 bytes). */
ESTEIRA_OPC_API int32_t GetOPCItemName(int32_t connection, int32_t index, char* buffer,
                                       int32_t bufferSize);

/* Registers an item in a group: checks that the node exists and reads its data type once, so
 * that writes are converted to it. Returns an item handle, or -1. */
ESTEIRA_OPC_API int32_t AddOPCItem(int32_t connection, int32_t group, const char* itemName);

/* Reads the item's value from the server. On any failure the value is empty, the time stamp 0
 * and the quality bad. Any output pointer may be null. */
ESTEIRA_OPC_API int32_t ReadOPCItem(int32_t connection, int32_t group, int32_t item,
                                    EsteiraOpcValue* value, EsteiraOpcFileTime* fileTime,
                                    int32_t* quality);

/* Converts a file time to an OLE automation date (days since 1899-12-30 00:00, UTC kept). */
ESTEIRA_OPC_API int32_t ConvertFileTimeToVBDate(const EsteiraOpcFileTime* fileTime, double* date);

/* Writes a value to the item, converted to the item's data type. `asynchronous` must be 0. */
ESTEIRA_OPC_API int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item,
                                     const EsteiraOpcValue* value, int32_t asynchronous);

ESTEIRA_OPC_API int32_t RemoveOPCItem(int32_t connection, int32_t group, int32_t item);
ESTEIRA_OPC_API int32_t RemoveOPCGroup(int32_t connection, int32_t group);

/* Closes the session and the secure channel and forgets the handle and its groups and items. */
ESTEIRA_OPC_API int32_t DisconnectOPC(int32_t connection);

/* Entry point types, for run-time lookup. */
typedef int32_t (*EsteiraConnectOPCFn)(const char*, const char*, int32_t);
typedef int32_t (*EsteiraAddOPCGroupFn)(int32_t, const char*, int32_t*, float*);
typedef int32_t (*EsteiraNumberOfOPCItemsFn)(int32_t);
typedef int32_t (*EsteiraGetOPCItemNameFn)(int32_t, int32_t, char*, int32_t);
typedef int32_t (*EsteiraAddOPCItemFn)(int32_t, int32_t, const char*);
typedef int32_t (*EsteiraReadOPCItemFn)(int32_t, int32_t, int32_t, EsteiraOpcValue*,
                                        EsteiraOpcFileTime*, int32_t*);
typedef int32_t (*EsteiraConvertFileTimeToVBDateFn)(const EsteiraOpcFileTime*, double*);
typedef int32_t (*EsteiraWriteOPCItemFn)(int32_t, int32_t, int32_t, const EsteiraOpcValue*,
                                         int32_t);
typedef int32_t (*EsteiraRemoveOPCItemFn)(int32_t, int32_t, int32_t);
typedef int32_t (*EsteiraRemoveOPCGroupFn)(int32_t, int32_t);
typedef int32_t (*EsteiraDisconnectOPCFn)(int32_t);

#ifdef __cplusplus
}
#endif

#endif
