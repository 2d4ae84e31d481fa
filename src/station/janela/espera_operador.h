#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "host/canal_operador.h"

class QLineEdit;

namespace esteira::station {

// While a box or an operator message waits to be closed, the station's status line says that the
// line waits for the operator; once the last one is closed it shows what it showed before (or
// what was set meanwhile).
class EsperaOperador : public QObject {
    Q_OBJECT
public:
    static inline const QString kTexto =
        QStringLiteral("Aguardando o operador fechar a mensagem...");

    explicit EsperaOperador(QLineEdit* status, QObject* parent = nullptr);
    ~EsperaOperador() override;

private:
    void mudou(bool aguardando);

    QPointer<QLineEdit> status_;
    host::ObservadorEspera anterior_;
    int abertas_ = 0;
    QString antes_;  // the status text when the first message opened
};

}  // namespace esteira::station
