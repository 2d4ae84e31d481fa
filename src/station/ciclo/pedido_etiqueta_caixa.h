#pragma once

#include <QString>
#include <QVariant>
#include <functional>

#include "labels/etiqueta.h"
#include "station/ciclo/etiqueta_caixa.h"
#include "station/ciclo/peso_kg.h"
#include "station/comum/registro.h"

// The label requests of the station, filled from what the reading thread knows: the box label of
// a recorded box and the error label of a rejected reading. Plain functions of their inputs; the
// rows they read are copies, so they run on any thread without touching the database.
namespace esteira::station {

// What the box label is read from besides the context's own fields.
struct FontesEtiquetaCaixa {
    Registro detalhes;            // the reading's product details; empty when not open
    Registro parametros;          // the company's production parameters
    Registro parametrosProducao;  // the workstation's parameters
    QVariant codigoFabrica;       // the line's factory code
    // The product's own validity days, asked only when nothing else gives the expiry date.
    std::function<QVariant()> diasValidadeProduto;
};

// The print-only request of a recorded box: the entry lot and its event exist already, so the
// job neither validates nor records.
labels::TEtiqueta PedidoEtiquetaCaixa(const ContextoEtiqueta& contexto,
                                      const FontesEtiquetaCaixa& fontes, int quantidade,
                                      const QString& numeroCaixa, double idLayout);

// The request of an error label: the error event's number stands for the box number; the
// language is 14 when none is given; the layout is the line's error layout (0 when it has none).
labels::TEtiqueta PedidoEtiquetaErro(const Registro& parametrosProducao, const QString& estacao,
                                     const QVariant& idLayoutErro, const QVariant& empresa,
                                     int quantidade, const QString& numeroCaixa, double idioma);

}  // namespace esteira::station
