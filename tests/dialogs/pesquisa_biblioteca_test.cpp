// The library makes the four search windows at load, before the error dialog, and LibExit
// destroys them in that order.
#include <gtest/gtest.h>

#include <QApplication>

#include "aplicacao_teste.h"
#include "dialogs/erro.h"
#include "dialogs/pesquisa_global.h"
#include "dialogs/pesquisa_global2.h"
#include "dialogs/pesquisa_global5.h"
#include "dialogs/pesquisa_global5_report.h"
#include "library/biblioteca.h"

namespace esteira::dialogs {
namespace {

TEST(PesquisaBiblioteca, SearchWindowsLiveFromLoadToExitInOrder) {
    test::garantirAplicacao("pesquisa_biblioteca_test");

    library::CarregarBiblioteca();
    ASSERT_TRUE(F_PesquisaGlobal);
    ASSERT_TRUE(F_PesquisaGlobal2);
    ASSERT_TRUE(F_PesquisaGlobal5);
    ASSERT_TRUE(F_PesquisaGlobal5Report);
    ASSERT_TRUE(F_Erro);

    QStringList ordem;
    for (QObject* janela :
         {static_cast<QObject*>(F_PesquisaGlobal), static_cast<QObject*>(F_PesquisaGlobal2),
          static_cast<QObject*>(F_PesquisaGlobal5), static_cast<QObject*>(F_PesquisaGlobal5Report),
          static_cast<QObject*>(F_Erro)}) {
        // Taken now because by the time destroyed is emitted the derived part is gone and
        // metaObject would report plain QObject. Keeping the last section turns
        // esteira::dialogs::TF_Erro into TF_Erro.
        const QString classe = QString::fromLatin1(janela->metaObject()->className())
                                   .section(QStringLiteral("::"), -1);
        // Each window adds its own name when it dies, so ordem records the real destruction order;
        // it is held by reference and must outlive the windows.
        QObject::connect(janela, &QObject::destroyed, [&ordem, classe] { ordem.append(classe); });
    }

    library::FinalizarBiblioteca();
    EXPECT_EQ(ordem, (QStringList{"TF_PesquisaGlobal", "TF_PesquisaGlobal2", "TF_PesquisaGlobal5",
                                  "TF_PesquisaGlobal5Report", "TF_Erro"}));
    // A deleted window whose pointer was left set would still pass the order check, so the globals
    // must also read as null.
    EXPECT_FALSE(F_PesquisaGlobal || F_PesquisaGlobal2 || F_PesquisaGlobal5 ||
                 F_PesquisaGlobal5Report || F_Erro);
}

}  // namespace
}  // namespace esteira::dialogs
