#pragma once

#include <QHash>
#include <QString>

#include "servidor_tcp.h"
#include "simulador.h"

namespace esteira::sim {

// A networked label printer: a TCP server that stores every label it receives as a numbered
// file (000001.zpl, 000002.zpl ...) in a folder. A label ends at "^XZ"; what a connection leaves
// unterminated when it closes is stored as one more file, so nothing sent is lost. With a
// resolution given, each label's picture is stored beside it (000001.png), as that printer would
// print it; what the picture cannot show is reported on the label's event line.
class SimImpressora : public Simulador {
    Q_OBJECT
public:
    // pasta empty: a new folder under the temporary folder, named on the ready line.
    // dpiImagens 0: no pictures.
    SimImpressora(quint16 porta, QString pasta, int dpiImagens = 0, QObject* parent = nullptr);

    bool iniciar(QString& erro) override;
    QString pronto() const override;
    QStringList ajudaPropria() const override;

protected:
    std::optional<QString> executarProprio(const QString& comando,
                                           const QString& argumentos) override;
    bool enviar(const QByteArray& bytes, QString& erro) override;

private:
    void receber(int conexao, const QByteArray& bytes);
    void fechar(int conexao);
    void gravar(const QByteArray& etiqueta);

    quint16 porta_;
    QString pasta_;
    int dpiImagens_;
    ServidorTcp servidor_;
    QHash<int, QByteArray> pendentes_;  // bytes after the last "^XZ", per connection
    int etiquetas_ = 0;
};

}  // namespace esteira::sim
