// The save records as .NET itself writes and reads them: BinaryFormatter under Mono, for
// the round-trip test. Compiled by that test with mcs into Quorvel.exe, so the assembly
// (and the library name in every file it writes) is "Quorvel, Version=1.0.0.0".
//
//   mono Quorvel.exe coins  FILE TOTAL TICKETS [--in-place]
//   mono Quorvel.exe garage FILE CARS MAPS [--in-place]   CARS: 0s and 1s ("1001"), or "-" for none
//   mono Quorvel.exe show   FILE [RichPepe|Harambe]
//
// --in-place writes from the start of an existing file without truncating it, as the
// original game saved. "show" prints one line ("RichPepe 1000 10", "Harambe 1001 00000")
// and exits 0, or prints the exception and exits 1; with a class name it also casts the
// root to it, as the game's loader would.

using System;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[assembly: AssemblyVersion("1.0.0.0")]

[Serializable]
public class RichPepe
{
    public int totalCoins;
    public int tickets;
}

[Serializable]
public class Harambe
{
    public bool[] boughtCars;
    public bool[] boughtMaps;
}

static class Peer
{
    static bool[] Flags(string digits)
    {
        if (digits == "-") return new bool[0];
        var flags = new bool[digits.Length];
        for (int i = 0; i < digits.Length; i++)
        {
            if (digits[i] != '0' && digits[i] != '1') throw new ArgumentException("not a 0/1 list: " + digits);
            flags[i] = digits[i] == '1';
        }
        return flags;
    }

    static string Digits(bool[] flags)
    {
        if (flags == null) return "null";
        if (flags.Length == 0) return "-";
        var sb = new StringBuilder(flags.Length);
        foreach (bool f in flags) sb.Append(f ? '1' : '0');
        return sb.ToString();
    }

    static void Write(string path, object record, bool inPlace)
    {
        using (var stream = new FileStream(path, inPlace ? FileMode.OpenOrCreate : FileMode.Create, FileAccess.Write))
            new BinaryFormatter().Serialize(stream, record);
    }

    static string Show(string path, string expect)
    {
        object root;
        using (var stream = File.OpenRead(path))
            root = new BinaryFormatter().Deserialize(stream);
        if (expect == "RichPepe") root = (RichPepe)root;
        else if (expect == "Harambe") root = (Harambe)root;
        else if (expect != null) throw new ArgumentException("no such record: " + expect);

        var coins = root as RichPepe;
        if (coins != null) return "RichPepe " + coins.totalCoins + " " + coins.tickets;
        var garage = root as Harambe;
        if (garage != null) return "Harambe " + Digits(garage.boughtCars) + " " + Digits(garage.boughtMaps);
        return root == null ? "null" : root.GetType().FullName;
    }

    static int Main(string[] args)
    {
        try
        {
            bool inPlace = Array.IndexOf(args, "--in-place") >= 0;
            if (args.Length >= 4 && args[0] == "coins")
            {
                var r = new RichPepe();
                r.totalCoins = int.Parse(args[2]);
                r.tickets = int.Parse(args[3]);
                Write(args[1], r, inPlace);
                return 0;
            }
            if (args.Length >= 4 && args[0] == "garage")
            {
                var h = new Harambe();
                h.boughtCars = Flags(args[2]);
                h.boughtMaps = new bool[int.Parse(args[3])];
                Write(args[1], h, inPlace);
                return 0;
            }
            if (args.Length >= 2 && args[0] == "show")
            {
                Console.WriteLine(Show(args[1], args.Length >= 3 ? args[2] : null));
                return 0;
            }
            Console.Error.WriteLine("usage: coins FILE TOTAL TICKETS | garage FILE CARS MAPS [--in-place] | show FILE [CLASS]");
            return 2;
        }
        catch (Exception e)
        {
            Console.WriteLine(e.GetType().Name + ": " + e.Message);
            return 1;
        }
    }
}
