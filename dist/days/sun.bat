@echo off
rem Sunday batch, chosen by kav
echo Today is Sunday.
