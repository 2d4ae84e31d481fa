#pragma once

#include <QByteArray>
#include <QString>

#include "protocolos/leitura_linha.h"

// Messages of a Torfresma controller: the line reading itself (25-character pre-label, the gross
// weight in grams, "g"), answered with an acceptance or the error text.
namespace esteira::devices::protocolos {

inline const QString kRespostaAceita = QStringLiteral("200: Transação OK");

// The box of one message (already trimmed): the reading as sent. A message that cannot be a
// reading is a rejected box with the message as its reading: ERROR_0001 when the pre-label
// part (the product code and pre-label id, 19 digits) is wrong or the message is too short to
// hold a pre-label, ERROR_0002 when the weight between the pre-label and the final "g" is
// missing or not an unsigned number.
ResultadoLeitura lerCaixaTorfresma(const QString& mensagem);

// The reply after a recorded box: "200: Transação OK".
QByteArray respostaAceita();
// The reply after a rejected box: "400: " and the error text.
QByteArray respostaRejeitada(const QString& vERRO);
// How a controller's bytes become text and the replies bytes: single-byte text in the
// workstation's code page (characters it lacks go out as "?").
QString textoDoControlador(const QByteArray& bytes);
QByteArray bytesParaControlador(const QString& texto);

}  // namespace esteira::devices::protocolos
