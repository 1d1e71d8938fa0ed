<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmSpecimenRecord</name>
    <message>
        <source>Záznam vzorku</source>
        <translation>Specimen record</translation>
    </message>
    <message>
        <source>&amp;Katalogové číslo:</source>
        <translation>&amp;Catalogue number:</translation>
    </message>
    <message>
        <source>&amp;Objekt:</source>
        <translation>&amp;Object:</translation>
    </message>
    <message>
        <source>&amp;Sbírka nebo lokalita:</source>
        <translation>Collection or &amp;locality:</translation>
    </message>
    <message>
        <source>&amp;Poznámky:</source>
        <translation>&amp;Notes:</translation>
    </message>
    <message>
        <source>O&amp;perátor:</source>
        <translation>O&amp;perator:</translation>
    </message>
    <message>
        <source>&amp;Vzor názvu:</source>
        <translation>Name &amp;pattern:</translation>
    </message>
    <message>
        <source>Počí&amp;tadlo:</source>
        <translation>Coun&amp;ter:</translation>
    </message>
    <message>
        <source>taxon nebo popis</source>
        <translation>taxon or description</translation>
    </message>
    <message>
        <source>Pole: {catalog} {object} {locality} {operator} {date} {time} {counter} {counter:03}</source>
        <translation>Fields: {catalog} {object} {locality} {operator} {date} {time} {counter} {counter:03}</translation>
    </message>
    <message>
        <source>&amp;Uložit každý snímek ihned do složky pro ukládání</source>
        <translation>&amp;Save each capture at once into the save folder</translation>
    </message>
    <message>
        <source>Číst š&amp;títek</source>
        <translation>&amp;Read label</translation>
    </message>
    <message>
        <source>Najde čárový nebo QR kód v živém obrazu nebo posledním snímku (Ctrl+L)</source>
        <translation>Finds a barcode or QR code in the live image or the last capture (Ctrl+L)</translation>
    </message>
    <message>
        <source>Nebylo vybráno nic; katalogové číslo zůstává.</source>
        <translation>Nothing chosen; the catalogue number stays.</translation>
    </message>
    <message>
        <source>Katalogové číslo vybráno ze štítku.</source>
        <translation>Catalogue number chosen from the label.</translation>
    </message>
    <message>
        <source>Číst štítek</source>
        <translation>Read label</translation>
    </message>
    <message>
        <source>Na štítku je více kódů. Vyberte katalogové číslo:</source>
        <translation>The label has several codes. Choose the catalogue number:</translation>
    </message>
</context>
</TS>
