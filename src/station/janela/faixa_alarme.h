#pragma once

#include <QLabel>

namespace esteira::station {

class AlarmesEstacao;

// The coloured band across the station window while an alarm is open: each open alarm's cause,
// detail and since when, oldest first; hidden when none is open.
class FaixaAlarme : public QLabel {
    Q_OBJECT
public:
    FaixaAlarme(const AlarmesEstacao& alarmes, QWidget* parent = nullptr);

    void atualizar();

private:
    const AlarmesEstacao& alarmes_;
};

}  // namespace esteira::station
