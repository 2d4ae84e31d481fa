#pragma once

#include <QAbstractTableModel>

#include "db/result_set.h"

namespace esteira::station {

// The record grid's rows (MainTable): read-only, formatted as the grid shows them, each row
// painted with the colour of its message's error code.
class TModeloRegistros : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TModeloRegistros(QObject* parent = nullptr);

    void definirResultado(db::ResultSet resultado);
    void limpar();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Raw value of a row's field by column name (null when absent).
    QVariant valor(int linha, const QString& campo) const;

private:
    struct Coluna {
        QString titulo;
        QString campo;
        bool peso;  // ",0.000;-,0.000"
    };
    QList<Coluna> colunas_;
    QList<int> indices_;  // column of the result for each grid column (-1 when absent)
    int indiceMensagem_ = -1;
    db::ResultSet resultado_;
};

}  // namespace esteira::station
