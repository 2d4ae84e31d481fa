#pragma once

#include <QByteArray>
#include <QString>

namespace esteira::db {
class Connection;
}

// The reply a Torfresma controller got for a box the station recorded, found again in the
// line's journal, so that a resend after the station restarted gets the same reply.
namespace esteira::station {

// True when the reply says the box was recorded: the acceptance, or the label failure of a
// recorded box (ERROR_9992). Only these replies are given again to a resent reading; a rejected
// box is looked at again when it is sent again.
bool respostaDeCaixaGravada(const QByteArray& resposta);

// The reply of the box recorded on line `idLinha` by exactly this line reading (the production
// event of its pre-label holds the reading and the line): the acceptance, or the ERROR_9992
// rejection when its label then failed. Empty when no such recording exists (another reading of
// the pre-label, another line, nothing recorded). Raises the database's failures.
QByteArray respostaGravada(db::Connection& conexao, qint64 idLinha, const QString& leitura);

}  // namespace esteira::station
