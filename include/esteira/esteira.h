/* esteira: automated production station library.
 *
 * The host loads libesteira.so, writes its session rows, and calls the three entry points below
 * on its UI thread, in this order: DBSync, Ex_F_ProducaoAutomatizada (any number of times),
 * LibExit. */
#ifndef ESTEIRA_ESTEIRA_H
#define ESTEIRA_ESTEIRA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Database engine of a host connection handle. */
typedef enum EsteiraEngine { ESTEIRA_ENGINE_SQLITE = 1, ESTEIRA_ENGINE_POSTGRES = 2 } EsteiraEngine;

/* The host's open database connection. `native` is a sqlite3* or a PGconn*; the library runs its
 * statements on it and never opens or closes it. An SQLite connection must have the schema
 * databases attached (as the database layer's own login attaches them). */
typedef struct EsteiraDbHandle {
    int engine; /* EsteiraEngine */
    void* native;
} EsteiraDbHandle;

#define ESTEIRA_EXPORT __attribute__((visibility("default")))

/* Adopts the host's connection (null: the library logs in by itself) and takes the session
 * parameters the host left in kesto.kesto_session.
 *
 * When the host's connection is lost (the server restarts, the backend is terminated), the
 * station pauses its line and waits; it never reopens, resets or closes the handle. The host
 * takes it up again this way: it opens a NEW connection (PQconnectdb, never PQreset on the
 * handle the library holds: the library's threads may be using it at any moment), writes the
 * session rows again, and calls DBSync with the new handle (allowed while the station runs).
 * DBSync replaces the lost handle in place and the line resumes by itself; once DBSync has
 * returned, the library no longer touches the old handle and the host may close it. */
ESTEIRA_EXPORT void DBSync(void* reserved1, const EsteiraDbHandle* databaseHandle, void* reserved2);

/* Shows the automated production station; modal != 0 returns after the window closes. */
ESTEIRA_EXPORT void Ex_F_ProducaoAutomatizada(void* reserved, unsigned char modal);

/* Destroys the library's process-wide objects; the host's connection stays open. */
ESTEIRA_EXPORT void LibExit(void);

#ifdef __cplusplus
}
#endif

#endif
