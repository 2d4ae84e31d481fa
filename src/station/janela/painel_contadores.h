#pragma once

#include <QWidget>

#include "station/contadores/contadores_linha.h"

class QLabel;
class QListWidget;

namespace esteira::station {

// The line's counters beside the record grid: recorded boxes, rejections (total and per code,
// most frequent first), net weight, pace and the last box. Choosing a code asks the grid to show
// only that code's records; choosing it again (or "Todos") shows every record.
class PainelContadores : public QWidget {
    Q_OBJECT
public:
    explicit PainelContadores(QWidget* parent = nullptr);

    void mostrar(const ContadoresLinha& contadores);
    void limpar();
    // What the panel shows.
    const ContadoresLinha& contadores() const { return contadores_; }
    // The code the grid is filtered to; empty when none.
    QString codigoFiltro() const { return filtro_; }

signals:
    // The operator chose a code to filter the grid (empty: no filter).
    void filtroAlterado(const QString& codigo);

private:
    void escolher(const QString& codigo);
    void marcarFiltro();

    QLabel* gravadas_ = nullptr;
    QLabel* rejeitadas_ = nullptr;
    QLabel* peso_ = nullptr;
    QLabel* ritmo_ = nullptr;
    QLabel* ultima_ = nullptr;
    QListWidget* codigos_ = nullptr;
    ContadoresLinha contadores_;
    QString filtro_;
};

}  // namespace esteira::station
