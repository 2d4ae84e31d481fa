#pragma once

#include <QByteArray>
#include <QString>

#include "labels/simbolo_codigo.h"

// The field data of a ZPL ^BC field as the symbol it asks for.
namespace esteira::labels {

// Mode N (and A, U): the data with its invocation codes (">;", ">8" ...). Subset changes are
// left to the encoder, which chooses the shortest; ">0", "><", ">=" are the characters ">",
// "<", "~". Data that starts with FNC1 (">8") is GS1-128: its element strings are split at
// their application identifiers, a further ">8" ending a field of variable length.
// Mode D: GS1-128 written with its identifiers in parentheses; blanks are left out.
// Whatever cannot be kept (an FNC1 inside plain Code 128) is named in `aviso`.
PedidoSimbolo PedidoCode128(const QByteArray& dados, char modo, QString* aviso);

// GS1 element strings without separators ("0117890001200004" "3102001234") in the parentheses
// form, "(01)17890001200004(3102)001234", split by the identifiers' predefined lengths.
QByteArray ElementosGs1(const QList<QByteArray>& campos);

}  // namespace esteira::labels
