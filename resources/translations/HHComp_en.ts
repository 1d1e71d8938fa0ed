<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>THelpWindow</name>
    <message>
        <source>Zpět</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Vpřed</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Obsah</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Nápověda Kavelo</source>
        <translation>Kavelo Help</translation>
    </message>
    <message>
        <source>Nápověda není k dispozici</source>
        <translation>Help is not available</translation>
    </message>
    <message>
        <source>Soubor nápovědy nebyl nalezen:</source>
        <translation>The help file was not found:</translation>
    </message>
    <message>
        <source>Přeinstalujte prosím program, aby se nápověda obnovila.</source>
        <translation>Please reinstall the program to restore the help.</translation>
    </message>
</context>
</TS>
