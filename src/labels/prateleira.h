#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace esteira::db {
class Connection;
}

namespace esteira::labels {

// One position of a shelf, with the shelf it belongs to.
struct PosicaoPrateleira {
    double idItemPrateleira = 0;
    double ordem = 0;
    bool ocupada = false;
    double numeroPrateleira = 0;
    QVariant corredor;  // null sorts after every aisle
};

// The position a new box takes among the positions of one kind of shelf (in the database's
// order): once a shelf is full up to its last position, the lowest free position of any shelf;
// otherwise the position after the highest one taken, so shelves fill row by row. Product shelves
// are searched by aisle and shelf number. None when nothing fits.
std::optional<double> escolherPosicao(const QList<PosicaoPrateleira>& posicoes, bool porProduto);

// Puts the lot on a free position of the shelves of tipo ("P": the product's shelves, "A": loose
// shelves; anything else allocates nothing). The position is taken only while still free, so two
// stations allocating at once get two positions. Gives the position, or none when no shelf has
// room; raises when the allocation fails.
std::optional<double> AlocarPrateleira(db::Connection& conexao, const QString& tipo,
                                       double sequencialProduto, const QVariant& idLoteEntrada);

}  // namespace esteira::labels
