#include "tsdb/TestSystemBuilder.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <random>

// The demo test system: three programs of the usual step families, written
// in the positional layout the test plan reads (a step's rows sorted by name:
// frequencies "Fin…", load currents "IR…", then voltages and limits), and a
// week of logs whose items carry limits in the programs.
namespace korvix::tsdb {
namespace {

struct Load {
    QString name;
    double volts;
    double amps;
};

QString num(double v)
{
    return QString::number(std::round(v * 1000.0) / 1000.0, 'g', QLocale::FloatingPointShortest);
}

// One measured item of a log: its column name and its limits.
struct Item {
    QString column;
    double max;
    double min;
};

class ProgramWriter {
public:
    ProgramWriter(ProgramDescription& program, std::vector<Load> loads) : m_program(program), m_loads(std::move(loads)) {}

    const std::vector<Item>& items() const { return m_items; }
    int n() const { return int(m_loads.size()); }

    void begin(const QString& name, const QString& note)
    {
        m_program.steps.push_back(StepDescription{name, note});
        ++m_step;
        m_index = 0;
    }
    void emptySlot() { m_program.steps.push_back(std::nullopt); }

    // A parameter of the whole step (Load No 0).
    void add(const QString& name, const QString& value)
    {
        m_program.parameters.push_back({m_step, m_step, ++m_index, 0, name, 0, value});
    }
    // One row per load at the same display place.
    template <typename F>
    void perLoad(const QString& name, F valueOf)
    {
        ++m_index;
        for (int k = 0; k < n(); ++k)
            m_program.parameters.push_back({m_step, m_step, m_index, 0, name, k + 1, num(valueOf(m_loads[std::size_t(k)]))});
    }
    // A Max/Min pair per load and the log items measured against it.
    void limits(const QString& prefix, double high, double low, const QList<int>& conditions, bool absolute = false)
    {
        perLoad(prefix + QStringLiteral("_Max"), [&](const Load& l) { return absolute ? high : l.volts * high; });
        perLoad(prefix + QStringLiteral("_Min"), [&](const Load& l) { return absolute ? low : l.volts * low; });
        for (int c : conditions)
            for (int k = 0; k < n(); ++k) {
                const Load& l = m_loads[std::size_t(k)];
                m_items.push_back({QStringLiteral("%1_%2_%3_%4").arg(prefix).arg(c).arg(m_step).arg(k + 1),
                                   absolute ? high : l.volts * high, absolute ? low : l.volts * low});
            }
    }
    void currents(const QString& name, double fraction)
    {
        perLoad(name, [&](const Load& l) { return l.amps * fraction; });
    }

    void setUp()
    {
        begin(QStringLiteral("Set Up Function"), QString());
        add(QStringLiteral("Delay_Time"), QStringLiteral("1000"));
        add(QStringLiteral("Vin_Ramp_Step"), QStringLiteral("5"));
    }
    // The generic layout: Fin, IR1 per load, a limit pair, Vin.
    void generic(const QString& name, const QString& note, const QString& vin = QStringLiteral("230"))
    {
        begin(name, note);
        add(QStringLiteral("Vin"), vin);
        add(QStringLiteral("Fin"), QStringLiteral("50"));
        currents(QStringLiteral("IR1"), 1.0);
        limits(QStringLiteral("Vdc"), 1.05, 0.95, {1});
        add(QStringLiteral("Delay_Time"), QStringLiteral("500"));
    }
    void holdUp()
    {
        generic(QStringLiteral("HOLD UP TEST"), QStringLiteral("Full load"));
        add(QStringLiteral("Hold_Time_Min"), QStringLiteral("16"));
    }
    void combine(const QString& name, const QString& note, bool ripple)
    {
        begin(name, note);
        add(QStringLiteral("Vin1"), QStringLiteral("90"));
        add(QStringLiteral("Vin2"), QStringLiteral("230"));
        add(QStringLiteral("Vin3"), QStringLiteral("264"));
        add(QStringLiteral("Fin1"), QStringLiteral("47"));
        add(QStringLiteral("Fin2"), QStringLiteral("50"));
        add(QStringLiteral("Fin3"), QStringLiteral("63"));
        currents(QStringLiteral("IR1"), 0.1);
        currents(QStringLiteral("IR2"), 0.5);
        currents(QStringLiteral("IR3"), 1.0);
        limits(QStringLiteral("Vdc"), 1.05, 0.95, {1, 2, 3});
        if (ripple)
            limits(QStringLiteral("Vpp"), 0.12, 0.0, {1}, true);
    }
    void lineReg()
    {
        begin(QStringLiteral("LINE REG TEST"), QStringLiteral("90-264Vac"));
        add(QStringLiteral("Vin1"), QStringLiteral("90"));
        add(QStringLiteral("Vin2"), QStringLiteral("115"));
        add(QStringLiteral("Vin3"), QStringLiteral("264"));
        add(QStringLiteral("Fin1"), QStringLiteral("60"));
        add(QStringLiteral("Fin2"), QStringLiteral("60"));
        add(QStringLiteral("Fin3"), QStringLiteral("50"));
        currents(QStringLiteral("IR1"), 1.0);
        limits(QStringLiteral("Vdc"), 1.02, 0.98, {1, 2, 3});
    }
    // Two load states; the AC voltage row "Vac" sorts before the two limit
    // pairs (settling "Vdc", overshoot "Vs").
    void dynamic(const QString& name, const QString& note)
    {
        begin(name, note);
        add(QStringLiteral("Vac"), QStringLiteral("230"));
        add(QStringLiteral("Fin"), QStringLiteral("50"));
        currents(QStringLiteral("IR1"), 0.5);
        currents(QStringLiteral("IR2"), 1.0);
        limits(QStringLiteral("Vdc"), 1.03, 0.97, {});
        limits(QStringLiteral("Vs"), 1.08, 0.92, {1, 2});
        add(QStringLiteral("Slew_Rate"), QStringLiteral("0.25"));
    }
    void olp(int whichLoad)
    {
        generic(QStringLiteral("OLP TEST"), m_loads[std::size_t(whichLoad - 1)].name);
        add(QStringLiteral("Which_Load"), QString::number(whichLoad));
        const Load& l = m_loads[std::size_t(whichLoad - 1)];
        add(QStringLiteral("OLP_Trip_point_Max"), num(l.amps * 1.5));
        add(QStringLiteral("OLP_Trip_point_Min"), num(l.amps * 1.1));
    }
    void ovp(int whichLoad)
    {
        generic(QStringLiteral("OVP/UVP TEST"), m_loads[std::size_t(whichLoad - 1)].name);
        add(QStringLiteral("Which_Load"), QString::number(whichLoad));
        const Load& l = m_loads[std::size_t(whichLoad - 1)];
        add(QStringLiteral("Vvp_Max"), num(l.volts * 1.35));
        add(QStringLiteral("Vvp_Min"), num(l.volts * 1.15));
    }
    // Fin, IR1, the output at the ramp's low (Va) and high (Vb) end and its
    // regulation limits, then Vin: no limits of its own in the plan.
    void vinRamp()
    {
        begin(QStringLiteral("VIN RAMP TEST"), QStringLiteral("90-264Vac"));
        add(QStringLiteral("Vin"), QStringLiteral("230"));
        add(QStringLiteral("Fin"), QStringLiteral("50"));
        currents(QStringLiteral("IR1"), 1.0);
        for (const QString& end : {QStringLiteral("Va"), QStringLiteral("Vb"), QStringLiteral("Vdc")}) {
            perLoad(end + QStringLiteral("_Max"), [](const Load& l) { return l.volts * 1.05; });
            perLoad(end + QStringLiteral("_Min"), [](const Load& l) { return l.volts * 0.95; });
        }
    }
    // Fin, IR1, then Vin and three further input rows before the peak limits.
    void acNoise()
    {
        begin(QStringLiteral("AC NOISE"), QStringLiteral("20MHz"));
        add(QStringLiteral("Vin"), QStringLiteral("230"));
        add(QStringLiteral("Fin"), QStringLiteral("50"));
        currents(QStringLiteral("IR1"), 1.0);
        add(QStringLiteral("Vin_BW"), QStringLiteral("20"));
        add(QStringLiteral("Vin_Hi"), QStringLiteral("264"));
        add(QStringLiteral("Vin_Lo"), QStringLiteral("90"));
        limits(QStringLiteral("Vpk"), 0.15, 0.0, {1}, true);
    }

private:
    ProgramDescription& m_program;
    std::vector<Load> m_loads;
    std::vector<Item> m_items;
    int m_step = 0;
    int m_index = 0;
};

QStringList namesOf(const std::vector<Load>& loads)
{
    QStringList names;
    for (const auto& l : loads)
        names << l.name;
    return names;
}

// A portable normal deviate: the standard engines are specified bit for bit,
// the standard distributions are not.
class Samples {
public:
    explicit Samples(std::uint32_t seed) : m_engine(seed) {}
    double uniform() { return (double(m_engine()) + 0.5) / 4294967296.0; }
    double normal()
    {
        const double u = uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::mt19937 m_engine;
};

void addLogs(TestSystemDescription& description, const QString& program, const std::vector<Item>& items, const QDate& lastDay,
             int itemsInFirstPart, std::uint32_t seed)
{
    Samples samples(seed);
    // Each item's spread is fixed per item, so some pass the Cpk limit and some fail.
    std::vector<double> cpkOf;
    for (std::size_t i = 0; i < items.size(); ++i)
        cpkOf.push_back(0.8 + 1.6 * samples.uniform());
    for (int d = 6; d >= 0; --d) {
        const QDate day = lastDay.addDays(-d);
        const int records = 18 + int(samples.uniform() * 15);
        LogTableDescription part1{program, day, 1, {QStringLiteral("Serial_No"), QStringLiteral("Result")}, {}};
        LogTableDescription part2{program, day, 2, {}, {}};
        for (std::size_t i = 0; i < items.size(); ++i)
            (int(i) < itemsInFirstPart ? part1 : part2).columns << items[i].column;
        for (int r = 0; r < records; ++r) {
            std::vector<QVariant> row1{QStringLiteral("%1%2").arg(day.toString(QStringLiteral("yyMMdd"))).arg(r + 1, 4, 10, QLatin1Char('0')),
                                       QStringLiteral("PASS")};
            std::vector<QVariant> row2;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const Item& it = items[i];
                const double centre = (it.max + it.min) / 2.0;
                const double sigma = (it.max - it.min) / (6.0 * cpkOf[i]);
                const double value = std::round((centre + sigma * samples.normal()) * 10000.0) / 10000.0;
                (int(i) < itemsInFirstPart ? row1 : row2).emplace_back(value);
            }
            part1.rows.push_back(std::move(row1));
            if (!part2.columns.isEmpty())
                part2.rows.push_back(std::move(row2));
        }
        description.logs.push_back(std::move(part1));
        if (!part2.columns.isEmpty())
            description.logs.push_back(std::move(part2));
    }
}

// The demo's first program, with a step of every layout family.
std::vector<Item> writeAtx650(ProgramDescription& p)
{
    const std::vector<Load> loads{{QStringLiteral("+12V"), 12.0, 20.0}, {QStringLiteral("+5V"), 5.0, 10.0},
                                  {QStringLiteral("+3.3V"), 3.3, 8.0}};
    p.name = QStringLiteral("ATX650-A01");
    p.parameters = ProgramLevelRows(QStringLiteral("ATX-650W"), namesOf(loads));
    ProgramWriter w(p, loads);
    w.setUp();
    w.holdUp();
    w.combine(QStringLiteral("COMBINE TEST"), QStringLiteral("RIPPLE"), true);
    w.combine(QStringLiteral("COMBINE LOAD"), QStringLiteral("Regulation"), false);
    w.lineReg();
    w.dynamic(QStringLiteral("DYNAMIC LOAD"), QStringLiteral("50%-100%"));
    w.olp(1);
    w.ovp(2);
    w.acNoise();
    w.vinRamp();
    w.emptySlot();
    return w.items();
}

}  // namespace

std::vector<DemoTextFile> DemoCpkTextSeries()
{
    ProgramDescription p;
    const std::vector<Item> items = writeAtx650(p);
    Samples samples(4100);
    constexpr int kSamples = 30;
    // Two members of 33 lines each: the first half of the items in cpk1.txt,
    // the rest in cpk2.txt, as two stations' exports of one program.
    std::vector<DemoTextFile> files;
    const std::size_t half = (items.size() + 1) / 2;
    for (int member = 1; member <= 2; ++member) {
        const std::size_t first = member == 1 ? 0 : half;
        const std::size_t last = member == 1 ? half : items.size();
        std::vector<double> cpkOf;
        for (std::size_t i = first; i < last; ++i)
            cpkOf.push_back(0.8 + 1.6 * samples.uniform());
        QStringList lines{QStringLiteral("Serial_No")};
        for (std::size_t i = first; i < last; ++i)
            lines[0] += QLatin1Char(',') + items[i].column;
        for (int r = 1; r <= kSamples; ++r) {
            QString line = QStringLiteral("SN%1%2").arg(member).arg(r, 4, 10, QLatin1Char('0'));
            for (std::size_t i = first; i < last; ++i) {
                const Item& it = items[i];
                const double sigma = (it.max - it.min) / (6.0 * cpkOf[i - first]);
                const double value = (it.max + it.min) / 2.0 + sigma * samples.normal();
                line += QLatin1Char(',') + QString::number(std::round(value * 10000.0) / 10000.0, 'g', 10);
            }
            lines << line;
        }
        QString maxLine = QStringLiteral("Max"), minLine = QStringLiteral("Min");
        for (std::size_t i = first; i < last; ++i) {
            maxLine += QLatin1Char(',') + QString::number(items[i].max, 'g', 10);
            minLine += QLatin1Char(',') + QString::number(items[i].min, 'g', 10);
        }
        lines << maxLine << minLine;
        files.push_back({QStringLiteral("CpkText/cpk%1.txt").arg(member),
                         (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()});
    }
    return files;
}

TestSystemDescription DemoTestSystem(const QDate& lastDay)
{
    TestSystemDescription description;

    {
        ProgramDescription p;
        const auto items = writeAtx650(p);
        description.programs.push_back(std::move(p));
        addLogs(description, QStringLiteral("ATX650-A01"), items, lastDay, 27, 650);
    }
    {
        const std::vector<Load> loads{{QStringLiteral("+19V"), 19.0, 4.74}};
        ProgramDescription p;
        p.name = QStringLiteral("ADP90-B02");
        p.parameters = ProgramLevelRows(QStringLiteral("ADP-90 Adapter"), namesOf(loads));
        ProgramWriter w(p, loads);
        w.setUp();
        w.generic(QStringLiteral("TURN ON TEST"), QStringLiteral("90Vac"), QStringLiteral("90"));
        w.holdUp();
        w.lineReg();
        w.dynamic(QStringLiteral("Sync Dynamic2"), QStringLiteral("10%-90%"));
        w.olp(1);
        w.acNoise();
        const auto items = w.items();
        description.programs.push_back(std::move(p));
        addLogs(description, QStringLiteral("ADP90-B02"), items, lastDay, int(items.size()), 90);
    }
    {
        const std::vector<Load> loads{{QStringLiteral("+12V1"), 12.0, 50.0}, {QStringLiteral("+12V2"), 12.0, 45.0},
                                      {QStringLiteral("+5Vsb"), 5.0, 3.0}, {QStringLiteral("-12V"), 12.0, 0.5}};
        ProgramDescription p;
        p.name = QStringLiteral("SRV1200-C03");
        p.keyed = true;
        p.parameters = ProgramLevelRows(QStringLiteral("SRV-1200 Server PSU"), namesOf(loads));
        ProgramWriter w(p, loads);
        w.setUp();
        w.generic(QStringLiteral("STATIC TEST"), QStringLiteral("Nominal"));
        w.combine(QStringLiteral("COMBINE TEST"), QStringLiteral("ripple"), true);
        w.dynamic(QStringLiteral("DYNAMIC LOAD"), QStringLiteral("+12V1 step"));
        w.ovp(1);
        w.holdUp();
        const auto items = w.items();
        description.programs.push_back(std::move(p));
        addLogs(description, QStringLiteral("SRV1200-C03"), items, lastDay, int(items.size()), 1200);
    }
    return description;
}

}  // namespace korvix::tsdb
