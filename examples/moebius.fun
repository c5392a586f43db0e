# A Moebius band: a segment turned half a turn while it goes once around
(0.5+v*cos(u/2))*cos(u)
(0.5+v*cos(u/2))*sin(u)
v*sin(u/2)
0.000000
6.283185
-0.250000
0.250000
30
60
